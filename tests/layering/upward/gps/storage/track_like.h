#pragma once
#include "gps/point_like.h"
