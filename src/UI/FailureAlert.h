#pragma once
// The end of an operation that failed or skipped items: one warning alert for its list.
#include "UI/FailureReport.h"

#include <QString>

// Posts one warning alert with message (for example "Some items couldn't be copied."),
// the lines in a list that lays out only the rows in view, and an "OK" button; nothing
// when the list is empty. Each line also goes to the log. An operation that stopped on a
// full volume says so instead: gerund names it ("Copying stopped because ...").
void ShowFailures(const QString& message, const FailureList& failures, const QString& gerund = {});
