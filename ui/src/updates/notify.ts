// Desktop notifications of the update flow. Asking for permission and showing are the shell's;
// a refusal or failure is only a console warning: the flows go on as if it had been shown.
import { isPermissionGranted, requestPermission, sendNotification } from '../bridge/updater';

/** The page's own notification permission, where the web view keeps one. */
function pagePermission(): string {
  const api = (globalThis as { Notification?: { permission?: string } }).Notification;
  return api?.permission ?? 'default';
}

export async function notify(title: string, body: string): Promise<void> {
  try {
    const state = pagePermission();
    let allowed = state === 'default' ? await isPermissionGranted() : state === 'granted';
    if (!allowed) allowed = (await requestPermission()) === 'granted';
    if (allowed) await sendNotification(title, body);
  } catch (err) {
    console.warn('Notification failed:', err);
  }
}
