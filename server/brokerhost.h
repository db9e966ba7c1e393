// The database broker of this process behind the server's broker interface.
#pragma once
#include <memory>

#include "services.h"

namespace zorv {

std::shared_ptr<IBroker> makeBroker();

}  // namespace zorv
