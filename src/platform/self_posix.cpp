#include "platform/self.h"
