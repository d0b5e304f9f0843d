#pragma once
// The course list window's name for the picture label (forms include this header).
#include "networklabel.h"
