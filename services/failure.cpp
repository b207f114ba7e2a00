// services/failure.cpp: the state of the run's failures, the trap, and the jump that
// raising a failure makes.
#include "services/failure.h"

#include "platform/platform.h"
#include "services/text_store.h"

namespace services {
namespace {

struct FailureState {
  RunFailure current;
  ErrorTrapEntry trap = nullptr;
  ErrorTrapEntry untrapped = nullptr;
  bool trapActive = false;
  bool starting = true;
};
FailureState state;

}  // namespace

void StartFailureState(ErrorTrapEntry untrappedFailureStep) {
  // The fresh value also drops any trap and sets starting again. It clears untrapped too, so the
  // step must be stored after it.
  state = FailureState{};
  state.untrapped = untrappedFailureStep;
}
void FinishStarting() {
  state.starting = false;
}
bool StillStarting() {
  return state.starting;
}

void SetErrorTrap(ErrorTrapEntry trap) {
  state.trap = trap;
}
ErrorNumber CurrentErrorNumber() {
  return state.current.number;
}
bool TrapActive() {
  return state.trapActive;
}
void MarkTrapActive() {
  state.trapActive = true;
}
RunFailure CurrentRunFailure() {
  return state.current;
}

void PrepareFailureStateForEnd() {
  state.current = RunFailure{};
  state.trapActive = true;
}

void RaiseFailure(ErrorNumber number, const char* place) {
  RaiseFailure(number, FailureCause::Unstated, place);
}

void RaiseFailure(ErrorNumber number, FailureCause cause, const char* place) {
  state.current = RunFailure{number, place, cause};
  AbandonGrowingText();  // the temporary text of the abandoned step
  bool trappable = number >= 1 && number <= LAST_TRAPPABLE_ERROR;
  if (trappable && state.trap != nullptr && !state.trapActive) {
    state.trapActive = true;
    platform::RestartAtTopLevel(state.trap);
  }
  state.trapActive = false;
  platform::RestartAtTopLevel(state.untrapped);
}

}  // namespace services
