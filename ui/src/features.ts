// Start-up wiring of the editor's optional features: each line registers one feature from its
// own folder (see editor/features.ts). Imported once with the editing layout (shell/editingRoom.ts),
// before the first editor is made.
// Images first: pasting an image is the first step of the paste order.
import './editor/image/register';
import './extensions/math/register';
import './extensions/diagrams/register';
import './extensions/ghost-text/register';
import './citations/register';
import './updates/register';

export {};
