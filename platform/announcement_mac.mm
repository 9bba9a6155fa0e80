#include "platform/announcement.h"

#import <AppKit/AppKit.h>

#include <QObject>

void announce(const QString &text, QObject *)
{
    if (text.isEmpty())
        return;
    // Posted on the application, as AppKit's own examples do: VoiceOver says it whichever
    // window is in front. Medium priority waits for the speech in progress to end.
    @autoreleasepool {
        NSDictionary *userInfo = @{
            NSAccessibilityAnnouncementKey : text.toNSString(),
            NSAccessibilityPriorityKey : @(NSAccessibilityPriorityMedium)
        };
        NSAccessibilityPostNotificationWithUserInfo(
            NSApp, NSAccessibilityAnnouncementRequestedNotification, userInfo);
    }
}
