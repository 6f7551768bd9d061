#include "platform/stream.h"
