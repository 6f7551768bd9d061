#include "protocol/plans.h"
