#include "document/formatters/field_formatters.h"

#include "device/properties/property_queries.h"

WBUTF8Formatter::WBUTF8Formatter(MXPPropertyCode setting)
    : UTF8Formatter(MaxLengthOnly{}, BSGetPropertyMaxLength(setting)) {}

WBASCII7BitFormatter::WBASCII7BitFormatter(MXPPropertyCode setting)
    : ASCII7BitFormatter(BSGetPropertyMaxLength(setting)) {}
