#include "core/NotificationService.h"

#include "core/ServicesNotAvailable.h"
#include "platform/Platform.h"

namespace tessary {

void NotificationService::init()
{
    if (!Platform::isMobile())
        return;
    throw NotAvailableYetError(QStringLiteral("Initialising mobile notifications"));
}

} // namespace tessary
