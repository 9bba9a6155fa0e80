// The system's scripting service: the script is compiled and run by NSAppleScript, which for
// "do shell script ... with administrator privileges" asks the user for an administrator
// password and runs the command as root. Its error dictionary is handed back as Qt values.
// The launcher calls it from its main thread only, one script at a time.
// Not compiled on the Linux machines (see docs/macos.md).
#include "platform/applescript.h"

#import <Foundation/Foundation.h>

namespace platform {

namespace {

// Numbers stay numbers (the error number above all); strings stay strings; anything else
// (the error range) is kept as the text Foundation gives it.
QVariant toVariant(id value)
{
    if ([value isKindOfClass:[NSNumber class]])
        return QVariant(int([static_cast<NSNumber *>(value) intValue]));
    if ([value isKindOfClass:[NSString class]])
        return QVariant(QString::fromNSString(static_cast<NSString *>(value)));
    return QVariant(QString::fromNSString([value description]));
}

} // namespace

bool runAppleScript(const QString &source, QVariantMap &errorInfo)
{
    errorInfo.clear();
    @autoreleasepool {
        NSAppleScript *script = [[NSAppleScript alloc] initWithSource:source.toNSString()];
        if (!script) {
            errorInfo.insert(appleScriptErrorNumberKey, -1);
            return false;
        }
        NSDictionary<NSString *, id> *error = nil;
        // Compiles the source first; nil means it failed to compile or to run, and the
        // dictionary says which and why.
        NSAppleEventDescriptor *result = [script executeAndReturnError:&error];
        if (result)
            return true;
        for (NSString *key in error)
            errorInfo.insert(QString::fromNSString(key), toVariant(error[key]));
        return false;
    }
}

} // namespace platform
