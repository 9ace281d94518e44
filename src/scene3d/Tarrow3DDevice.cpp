#include "scene3d/Tarrow3DDevice.h"
