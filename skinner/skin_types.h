#pragma once
// The skin value types the controls hold by value (colour, cursor, picture,
// font), gathered for the control headers.
#include "skinner/properties.h"
#include "skinner/picture.h"
#include "skinner/font.h"
