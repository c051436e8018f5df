import './math.css';
import { registerEditorFeature } from '../../editor';
import { MathBlock, MathInline } from './MathNodes';
import { MathTyping } from './MathTyping';
import { pasteKatexHTML, pasteMathText } from './paste';

export function registerFormulas(): void {
  registerEditorFeature({ math: [MathInline, MathBlock, MathTyping], pasteHandlers: [pasteKatexHTML, pasteMathText] });
}
