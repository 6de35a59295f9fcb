#include "firmware/firmwarePage.h"

firmwarePage::firmwarePage() = default;
firmwarePage::~firmwarePage() = default;
