#include "StandinContext.h"
#include "StandinRoutes.h"

namespace standin {

void seedDemoData(StandinContext& context) {
    Q_UNUSED(context);
}

} // namespace standin
