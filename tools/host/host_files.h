// Where svg_picture finds what it needs until the drawing has its own folder.
#pragma once

#include "host/files/host_files.h"
