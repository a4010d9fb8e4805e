#include "StandinContext.h"
#include "StandinRoutes.h"

#include <httplib.h>

namespace standin {

void registerAccountRoutes(httplib::Server& server, StandinContext& context) {
    Q_UNUSED(server);
    Q_UNUSED(context);
}

} // namespace standin
