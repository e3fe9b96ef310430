#pragma once
#include "skinner/core/form_like.h"
