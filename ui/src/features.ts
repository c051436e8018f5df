// Start-up wiring of the page's optional features: each line registers one feature from its own
// folder (see editor/features.ts). Called once when the editing layout first loads (shell/editingRoom.ts), before the first editor is made.
import { registerImages } from './editor';
import { registerCitations } from './citations/register';
import { registerDiagrams } from './extensions/diagrams/register';
import { registerGhostText } from './extensions/ghost-text/register';
import { registerFormulas } from './extensions/math/register';
import { registerUpdates } from './updates/register';

export function registerFeatures(): void {
  // Images first: pasting an image is the first step of the paste order.
  registerImages();
  registerFormulas();
  registerDiagrams();
  registerGhostText();
  registerCitations();
  registerUpdates();
}
