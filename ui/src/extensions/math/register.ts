import 'katex/dist/katex.min.css';
import './math.css';
import { registerEditorFeature } from '../../editor/features';
import { MathBlock, MathInline } from './MathNodes';
import { pasteKatexHTML, pasteMathText } from './paste';

registerEditorFeature({ math: [MathInline, MathBlock], pasteHandlers: [pasteKatexHTML, pasteMathText] });
