#pragma once

#include <string>

// Counts the folders this process opens to list them. A test executable that is linked with listing_count.cpp has
// every opendir and fdopendir counted, whichever code calls it, and handed on to the system's.

/// How many times the folder at path (a real path, no '/' at its end) was opened for listing since ResetListings.
int ListingsOf(const std::string& path);

/// Forgets every listing counted so far.
void ResetListings();
