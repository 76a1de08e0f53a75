// The watermark fed with the firm's logo, reloaded whenever an administrator
// changes it.
import { useEffect, useState } from "react";
import { getFirmLogo, onFirmLogoChanged } from "../../data/firm";
import { Watermark } from "./Watermark";

// A logo address that does not decode (a stale object URL, a page answered in
// place of an image) would leave a broken-image frame behind every screen; the
// engraved name is shown instead.
function decodes(url: string): Promise<boolean> {
  return new Promise((resolve) => {
    const probe = new Image();
    probe.onload = () => resolve(probe.naturalWidth > 0);
    probe.onerror = () => resolve(false);
    probe.src = url;
  });
}

async function loadShowableLogo(): Promise<string | null> {
  try {
    const url = await getFirmLogo();
    if (url === null || url === "") return null;
    return (await decodes(url)) ? url : null;
  } catch {
    return null;
  }
}

export function FirmWatermark() {
  const [logoUrl, setLogoUrl] = useState<string | null>(null);

  useEffect(() => {
    let shown = true;
    // Each load answers in turn; only the latest one may set the logo.
    let latest = 0;
    const reload = (): void => {
      const attempt = ++latest;
      void loadShowableLogo().then((url) => {
        if (shown && attempt === latest) setLogoUrl(url);
      });
    };
    reload();
    const stopListening = onFirmLogoChanged(reload);
    return () => {
      shown = false;
      stopListening();
    };
  }, []);

  return <Watermark logoUrl={logoUrl} />;
}
