// Two versions of one act, saved by two programs, made into one without
// losing a defect or a completion mark.
#pragma once

#include "defects.h"

namespace kv {

// The defects of `theirs` (the file on disk), in their order, then those of
// `mine` that it lacks, in mine's order. A defect is the same on both sides
// when all its fields but the completion date match (each defect of one side
// pairs with at most one of the other, so repeated defects stay as many as
// the side with more has). A completion date present on either side is kept;
// the earlier one when both have differing dates.
DefectList MergeDefects(const DefectList &theirs, const DefectList &mine);

} // namespace kv
