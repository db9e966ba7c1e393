// The module name of the host-callback catalogue, which lives beneath both of its sides.
#pragma once
#include "platform/vm/hostcatalogue.h"
