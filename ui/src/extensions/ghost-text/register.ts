// Wires the AI ghost text into the page's editor.
import { registerEditorFeature } from '../../editor';
import { GhostText } from './GhostText';
import './ghostText.css';

export function registerGhostText(): void {
  registerEditorFeature({ ghostText: [GhostText] });
}
