#include "perf/engine/Floor.hpp"

// Does nothing: the cost of calling it is the floor that the steps are measured against.
FloorValue morventFloorStep(FloorValue v) {
  return v;
}
