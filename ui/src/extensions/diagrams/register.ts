import './diagrams.css';
import { registerEditorFeature } from '../../editor/features';
import { MermaidBlock } from './MermaidBlock';

registerEditorFeature({ diagrams: [MermaidBlock] });
