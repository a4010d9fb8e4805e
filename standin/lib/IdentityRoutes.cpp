#include "StandinContext.h"
#include "StandinRoutes.h"

#include <httplib.h>

namespace standin {

void registerIdentityRoutes(httplib::Server& server, StandinContext& context) {
    Q_UNUSED(server);
    Q_UNUSED(context);
}

QString seedDemoAccount(StandinContext& context) {
    Q_UNUSED(context);
    return QStringLiteral("demo-user");
}

} // namespace standin
