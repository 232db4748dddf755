#pragma once
// The export as CSV, with the header names the import guesses, so that it imports back: every
// kind with its own fields, the folder by name, all sites one a line in "url", and each custom
// field in a column of its own ("field:" or, protected, "hidden_field:" before its name). The
// match mode of a site is the one thing CSV does not carry.

#include "core/json.h"
#include "crypto/secret_bytes.h"

// document: a plain export (exportDocument).
SecretBytes exportCsv(const Json& document);
