#include "pass/pass_result.h"

bool LeftAlone(Outcome outcome) {
    switch (outcome) {
    case Outcome::Moved:
    case Outcome::Restored:
    case Outcome::Unchanged:
    case Outcome::InPlace:
        return false;
    default:
        return true;
    }
}
