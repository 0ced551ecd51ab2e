// SPDX-License-Identifier: MIT
#include "exercise/stage_sequence.h"

#include "dialogs/dialogs.h"
#include "optics/apparatus.h"
#include "optics/real6.h"
#include "screens/pictures.h"

namespace grating {

void RunExercise() {
  FocalLength = Real6{};
  // Comes first because it returns only once FocalLength holds an accepted value, which
  // CalculatedWavelength divides by.
  EnterFocalLength();
  ShowAllFilters();
  ObserveFilters();
  MeasureWavelength();
}

}  // namespace grating
