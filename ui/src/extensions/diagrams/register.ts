import './diagrams.css';
import { registerEditorFeature } from '../../editor';
import { MermaidBlock } from './MermaidBlock';

export function registerDiagrams(): void {
  registerEditorFeature({ diagrams: [MermaidBlock] });
}
