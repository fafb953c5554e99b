#include "core/datasets/dataset.h"
