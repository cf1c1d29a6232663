// Where svg_picture finds what it needs until the drawing has its own folder.
#pragma once

#include "host/base/host_text.h"
