#pragma once

// The parent's read-only HTTP API as data: records, builders and whole-body encoding.
#include "app/link/MonitorAPIBody.h"
#include "app/link/MonitorAPIHistory.h"
#include "app/link/MonitorAPIRecords.h"
