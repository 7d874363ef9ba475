#pragma once

#include "output_options.h"

#include <QString>

// The output options as one line of text, as the preferences keep them:
// the options that differ from the defaults, as the command line writes
// them, separated by blanks ("format=jpeg quality=80 orient"); empty for the
// defaults.
QString output_options_text(const OutputOptions& options);

// Reads such a line. Returns an empty text and sets *out when every item is
// valid, else the one line that says what is wrong (apply_output_option's),
// leaving *out alone.
QString parse_output_options_text(const QString& text, OutputOptions* out);
