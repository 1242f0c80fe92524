// A recording file that reaches up to a window: the check must refuse it.
#include "ui/Window.h"
