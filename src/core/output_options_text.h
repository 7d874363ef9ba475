#pragma once

#include "output_options.h"

#include <QList>
#include <QString>

// One output option that differs from its default: its command-line name
// (without "--") and its value as the command line takes it back; the value
// is empty for the switches "lossless" and "orient".
struct OutputOptionItem
{
    QString name;
    QString value;
};

// The options that differ from the defaults, in the order of
// output_option_help(); none for the defaults. The one place that says
// which options a run changed, for the preferences' line, the run record
// and the manifest's columns alike.
QList<OutputOptionItem> output_option_items(const OutputOptions& options);

// The output options as one line of text, as the preferences keep them:
// the options that differ from the defaults, as the command line writes
// them, separated by blanks ("format=jpeg quality=80 orient"); empty for the
// defaults.
QString output_options_text(const OutputOptions& options);

// Reads such a line. Returns an empty text and sets *out when every item is
// valid, else the one line that says what is wrong (apply_output_option's),
// leaving *out alone.
QString parse_output_options_text(const QString& text, OutputOptions* out);
