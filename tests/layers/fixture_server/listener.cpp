// A service file that reaches into the program: the check must report it.
#include "model/account_protocol.h"
#include "ui/toolbar.h"
