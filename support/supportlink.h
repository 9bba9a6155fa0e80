// The rich-text link to the support request form that ends several user-facing error texts.
#pragma once

#include <QString>

QString supportLink();
