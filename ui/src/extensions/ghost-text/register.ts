// Wires the AI ghost text into the page's editor.
import { registerEditorFeature } from '../../editor/features';
import { GhostText } from './GhostText';
import './ghostText.css';

registerEditorFeature({ ghostText: [GhostText] });
