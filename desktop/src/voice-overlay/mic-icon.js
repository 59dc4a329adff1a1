// Microphone drawn with the button's text colour (stroke="currentColor");
// hidden from assistive technology because the button carries the label.
const MIC_ICON_MARKUP = `
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
	<path d="M12 1a3 3 0 0 0-3 3v8a3 3 0 0 0 6 0V4a3 3 0 0 0-3-3z"></path>
	<path d="M19 10v2a7 7 0 0 1-14 0v-2"></path>
	<line x1="12" y1="19" x2="12" y2="23"></line>
	<line x1="8" y1="23" x2="16" y2="23"></line>
</svg>
`;

export function micIconSvg() {
  return MIC_ICON_MARKUP.trim();
}
