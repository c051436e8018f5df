// Addresses the help panel links to, and how it opens them.
import { openUrl } from '../bridge';

export const HELP_LINKS = {
  website: 'https://dravo.app',
  support: 'https://dravo.app/support',
  katex: 'https://katex.org/docs/supported.html',
  mermaid: 'https://mermaid.js.org/intro/',
} as const;

/** Opens `url` with the system's opener; when that fails, in a new browser window. */
export async function openHelpLink(url: string, open: (url: string) => Promise<unknown> = openUrl): Promise<void> {
  try {
    await open(url);
  } catch (err) {
    console.error('Failed to open link:', err);
    window.open(url, '_blank', 'noopener,noreferrer');
  }
}
