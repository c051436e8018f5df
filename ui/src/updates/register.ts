// Start-up wiring of the update check: the indicator and the version label take their places in
// the status bar (they mount and unmount with it). The what's-new toast is placed by the root.
import { createElement } from 'react';
import { setStatusBarSlot } from '../services/statusSlots';
import { UpdateIndicator } from './UpdateIndicator';
import { VersionLabel } from './VersionLabel';
import './updates.css';

export function registerUpdates(): void {
  setStatusBarSlot('update', createElement(UpdateIndicator));
  setStatusBarSlot('version', createElement(VersionLabel));
}
