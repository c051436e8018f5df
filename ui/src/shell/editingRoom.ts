// The editing layout with the editor and its features: a chunk of its own, loaded when a vault is
// first shown, so that start-up and the welcome screen do not wait for the editor's code.
import { registerFeatures } from '../features';

registerFeatures();

export { EditingLayout as default } from './EditingLayout';
