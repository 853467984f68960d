#pragma once

#include "common/StringIds.h"
