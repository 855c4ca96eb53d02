/*
 * Defines the one settings record, filled by its member initializers.
 */
#include "app/settings.h"

Settings settings;
