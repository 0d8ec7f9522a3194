// The counts live with the records, so the analyses reach them without the form.
#pragma once

#include "model/statistics.h"
