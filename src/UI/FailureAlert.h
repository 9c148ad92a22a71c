#pragma once
// The end of an operation that failed or skipped items: one warning alert for its list.
#include "UI/FailureReport.h"

#include <QString>

// Posts one warning alert with message (for example "Some items couldn't be copied."),
// the lines as informative text and an "OK" button; nothing when the list is empty.
// Each line also goes to the log.
void ShowFailures(const QString& message, const FailureList& failures);
